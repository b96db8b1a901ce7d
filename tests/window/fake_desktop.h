#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "desktop_services.h"

// Stands in for the desktop while installed: answers questions and file
// choosers from queues and records what was asked and opened.
class FakeDesktop : public DesktopServices {
public:
    struct MessageBoxCall {
        QString caption;
        QString text;
        UINT type;
    };

    FakeDesktop() { SetDesktopServices(this); }
    ~FakeDesktop() override { SetDesktopServices(nullptr); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    int MessageBox(QWidget*, const QString& caption, const QString& text, UINT type) override
    {
        messageBoxes.push_back({caption, text, type});
        if (answers.empty())
            return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<QString> ChooseFile(QWidget*, const FileDialogRequest& request) override
    {
        fileRequests.push_back(request);
        if (chosenFiles.empty())
            return std::nullopt;
        const std::optional<QString> chosen = chosenFiles.front();
        chosenFiles.pop_front();
        return chosen;
    }

    bool OpenUrl(const QString& address) override
    {
        openedUrls << address;
        return true;
    }

    std::deque<int> answers;
    std::deque<std::optional<QString>> chosenFiles;
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<FileDialogRequest> fileRequests;
    QStringList openedUrls;
};
