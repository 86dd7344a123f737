// The check that the background service runs, after every scan that listed one drive.

#include "client/window/MainWnd.h"

// The service guard comes with the service-guard work.
void CMainWnd::CheckServer() {}
