#pragma once

#include "winapp.h"

// The application: shows the main dialog modally and ends when it closes.
class CBrambletApp : public CWinApp {
public:
    CBrambletApp();

    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CBrambletApp theApp;
