//{{NO_DEPENDENCIES}}
// Identifiers of Bramblet's resources, shared by the resource script and the code.

#define IDM_ABOUTBOX                    0x0010
#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_BRAMBLET_DIALOG             102
#define IDS_BROWSE_SOURCE               103
#define IDS_BROWSE_DEST                 104
#define IDS_THANKS                      105
#define IDS_DESCRIPTION                 106
#define IDR_MAINFRAME                   128
// Control ids tie the script's controls to DDX_Control and the message maps, so they must be
// unique within a dialog. IDOK and IDCANCEL come from Windows.
#define IDC_BROWSE_SOURCE               1000
#define IDC_SOURCE_FILE                 1001
#define IDC_BROWSE_DEST                 1002
#define IDC_SOURCE_LABEL                1003
#define IDC_DEST_LABEL                  1004
#define IDC_DEST_FILE                   1005
#define IDC_STATUS_LIST                 1006
#define IDC_THANKS                      1007
#define IDC_TITLE                       1008
#define IDC_DESCRIPTION                 1009
#define IDC_LINK                        1010
#define IDC_MULTIPLE_FONTS              1011
