// The reset after a forgotten password, started from page 6.

#include "client/window/MainWnd.h"

// The reset job comes with the reset work.
void CMainWnd::OnStartReset() {}
