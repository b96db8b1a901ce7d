#include "main_dialog.h"

#include "about_dialog.h"
#include "article_address.h"
#include "default_destination.h"
#include "file.h"
#include "file_dialog.h"
#include "patch_run.h"
#include "winapp.h"

namespace {

const WCHAR* const kThanks = TEXT(
    "Many thanks to the people who took these cameras apart and published their findings - see the article below:");
const WCHAR* const kArticleAddress = TEXT(ARTICLE_ADDRESS);
const WCHAR* const kDescription = TEXT(
    "This program will automatically patch the font in the file which has been extracted from the Serial Flash "
    "Memory Chip. The program should work on all GumPack, MD80, 808 and similar #3 files (camera has a SunPlus "
    "processor).\n I hope someone finds it useful.");
const WCHAR* const kFileFilter = TEXT("All Files (*.*)|*.*||");

CString TextOf(const CWnd& window)
{
    CString text;
    window.GetWindowText(text);
    return text;
}

// True when `name` names an existing file or folder.
bool NameExists(const CString& name)
{
    CFileStatus status;
    return CFile::GetStatus(ToUtf8(name), status);
}

}  // namespace

BEGIN_MESSAGE_MAP(CBrambletDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BROWSE_SOURCE, &CBrambletDlg::OnBnClickedBrowseSource)
    ON_BN_CLICKED(IDC_BROWSE_DEST, &CBrambletDlg::OnBnClickedBrowseDest)
    ON_BN_CLICKED(IDOK, &CBrambletDlg::OnBnClickedOk)
    ON_EN_CHANGE(IDC_SOURCE_FILE, &CBrambletDlg::OnEnChangeSourceFile)
    ON_EN_CHANGE(IDC_DEST_FILE, &CBrambletDlg::OnEnChangeDestFile)
    ON_BN_CLICKED(IDC_MULTIPLE_FONTS, &CBrambletDlg::OnBnClickedMultipleFonts)
END_MESSAGE_MAP()

CBrambletDlg::CBrambletDlg(CWnd* parent)
    : CDialogEx(IDD, parent), m_hIcon(::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME)))
{
}

void CBrambletDlg::DoDataExchange(CDataExchange* exchange)
{
    CDialogEx::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_SOURCE_FILE, m_editSource);
    DDX_Control(exchange, IDC_DEST_FILE, m_editDest);
    DDX_Control(exchange, IDC_STATUS_LIST, m_listStatus);
    DDX_Control(exchange, IDOK, m_btnPatch);
    DDX_Control(exchange, IDCANCEL, m_btnExit);
    DDX_Control(exchange, IDC_THANKS, m_staticThanks);
    DDX_Control(exchange, IDC_DESCRIPTION, m_staticDescription);
    DDX_Control(exchange, IDC_LINK, m_link);
    DDX_Control(exchange, IDC_MULTIPLE_FONTS, m_checkMultipleFonts);
}

BOOL CBrambletDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString aboutText;
        if (aboutText.LoadString(IDS_ABOUTBOX) && !aboutText.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    BuildCrcTable(m_crcTable);

    m_link.SendMessage(WM_SETFONT, static_cast<WPARAM>(SendMessage(WM_GETFONT)), TRUE);

    RECT client;
    m_listStatus.GetClientRect(&client);
    m_listStatus.InsertColumn(0, TEXT(""), LVCFMT_LEFT, client.right - client.left);
    m_listStatus.ModifyStyle(0, LVS_NOCOLUMNHEADER);

    m_btnPatch.EnableWindow(FALSE);
    m_staticThanks.SetWindowText(kThanks);
    m_link.SetAddress(kArticleAddress);
    m_staticDescription.SetWindowText(kDescription);
    return TRUE;
}

void CBrambletDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialogEx::OnSysCommand(id, lParam);
    }
}

void CBrambletDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CBrambletDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

void CBrambletDlg::BrowseInto(CEdit& field, const WCHAR* title)
{
    CFileDialog dialog(TRUE, CString(), CString(), OFN_HIDEREADONLY, kFileFilter, this);
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() == IDOK)
        field.SetWindowText(dialog.GetPathName());
}

void CBrambletDlg::OnBnClickedBrowseSource()
{
    BrowseInto(m_editSource, TEXT("Source File"));
}

void CBrambletDlg::OnBnClickedBrowseDest()
{
    BrowseInto(m_editDest, TEXT("Destination File"));
}

void CBrambletDlg::OnBnClickedOk()
{
    RunPatch(*this);
}

void CBrambletDlg::OnEnChangeSourceFile()
{
    if (TextOf(m_editDest).IsEmpty()) {
        const CString source = TextOf(m_editSource);
        if (NameExists(source))
            m_editDest.SetWindowText(FromUtf8(DefaultDestinationName(ToUtf8(source))));
    }
    UpdatePatchState();
}

void CBrambletDlg::OnEnChangeDestFile()
{
    UpdatePatchState();
}

void CBrambletDlg::OnBnClickedMultipleFonts()
{
    // The check box keeps its own state; only a patch run reads it.
}

void CBrambletDlg::UpdatePatchState()
{
    ClearStatusLog();
    if (TextOf(m_editDest).IsEmpty() || TextOf(m_editSource).IsEmpty()) {
        m_btnPatch.EnableWindow(FALSE);
        return;
    }
    const BOOL sourceExists = NameExists(TextOf(m_editSource)) ? TRUE : FALSE;
    m_editDest.EnableWindow(sourceExists);
    m_btnPatch.EnableWindow(sourceExists);
}

void CBrambletDlg::ClearStatusLog()
{
    m_listStatus.DeleteAllItems();
    m_listStatus.UpdateWindow();
}

void CBrambletDlg::AppendStatus(const WCHAR* line)
{
    m_listStatus.InsertItem(LVIF_TEXT, m_listStatus.GetItemCount(), line, 0, 0, 0, 0);
}

void CBrambletDlg::RepaintStatusLog()
{
    m_listStatus.UpdateWindow();
}

FontMode CBrambletDlg::Mode() const
{
    return m_checkMultipleFonts.GetCheck() == BST_CHECKED ? FontMode::MultipleFonts : FontMode::SingleFont;
}

std::string CBrambletDlg::SourceName() const
{
    return ToUtf8(TextOf(m_editSource));
}

std::string CBrambletDlg::DestinationName() const
{
    return ToUtf8(TextOf(m_editDest));
}

void CBrambletDlg::AppendStatus(const std::string& line)
{
    AppendStatus(FromUtf8(line));
}

bool CBrambletDlg::AskYesNo(const std::string& question)
{
    return AfxMessageBox(FromUtf8(question), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CBrambletDlg::ApplyCompletionEffect()
{
    m_btnExit.SetFocus();
    m_btnPatch.EnableWindow(FALSE);
}
