#include "gui/eDialogPage.h"

void eDialogPage::ShowScript()
{
}

void eDialogPage::OnDeactivated()
{
}
