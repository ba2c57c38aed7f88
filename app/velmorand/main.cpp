#include "app/velmorand/eAppMain.h"
#include "app/velmorand/eStartupTable.h"
#include "data/eCoreInit.h"
#include "platform/system/eSignals.h"

int main(int argc, char** argv)
{
    // First of all: a quit asked for at any moment of start-up ends the game
    // in order, never by the signal's default action. Kept to the end, as the
    // shutdown itself may still be signalled.
    Platform::InstallQuitSignals();
    Core::SetCommandLine(argc, argv);
    Velmorand::RunStartupRegistrations();
    const int code = Velmorand::WinMain();
    Velmorand::RunStartupReleases();
    return code;
}
