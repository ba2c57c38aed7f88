#include "app/velmorand/eAppMain.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eCoreInit.h"

int main(int argc, char** argv)
{
    Core::SetCommandLine(argc, argv);
    Velmorand::RunStartupRegistrations();
    const int code = Velmorand::WinMain();
    Velmorand::RunStartupReleases();
    return code;
}
