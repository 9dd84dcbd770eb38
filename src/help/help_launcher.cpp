#include "help_launcher.h"

#include "controls/platform_errors.h"
#include "core/runtime.h"
#include "platform/document.h"

#include <QDir>
#include <QMessageBox>

#include <utility>

namespace dorvella::help {

HelpLauncher::HelpLauncher(QWidget* parent, Opener opener, FolderSource folder)
    : parent_(parent),
      opener_(opener ? std::move(opener) : Opener(platform::openDocument)),
      folder_(folder ? std::move(folder) : FolderSource(platform::applicationFolder)) {}

void HelpLauncher::Image3_Click() {
    // The application folder, whatever the current folder is: the browser
    // moves the current folder as the user walks the drives.
    const QString folder = folder_();
    const std::error_code result = opener_(QString::fromUtf8(kDocumentName), folder);
    if (const int number = documentErrorNumber(result)) raiseError(number);
    if (!isMissingDocument(result)) return;  // any other outcome: no word

    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kCaption), missingDocumentText(folder),
                    QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);  // the folder's name, whatever it looks like
    box.exec();
}

void HelpLauncher::Label5_Click() {
    Image3_Click();
}

QString missingDocumentText(const QString& folder) {
    return QStringLiteral("The help file \"%1\" was not found in %2.")
        .arg(QString::fromUtf8(kDocumentName), QDir::toNativeSeparators(folder));
}

}  // namespace dorvella::help
