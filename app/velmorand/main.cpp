#include "app/velmorand/eAppMain.h"
#include "app/velmorand/eStartupTable.h"

int main()
{
    Velmorand::RunStartupRegistrations();
    const int code = Velmorand::WinMain();
    Velmorand::RunStartupReleases();
    return code;
}
