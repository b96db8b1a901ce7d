#include "dialog_driver.h"

#include <QApplication>

std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget*)> action)
{
    auto watch = std::make_unique<QTimer>();
    QObject::connect(watch.get(), &QTimer::timeout, [action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget())
            action(modal);
    });
    watch->start(10);
    return watch;
}
