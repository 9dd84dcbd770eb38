// The help document launcher: the click on the help picture (`Image3`) and on
// the "Help" label below it (`Label5`).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <system_error>

namespace dorvella::help {

// The help document, a bare file name looked for in the application folder.
inline constexpr const char* kDocumentName = "Dorvella.pdf";
// The caption of the warning box: the application's title.
inline constexpr const char* kCaption = "Dorvella";

class HelpLauncher {
public:
    // Opens a bare file name from a folder; returns why it could not, as
    // platform::openDocument does (empty on success).
    using Opener = std::function<std::error_code(const QString& file, const QString& folder)>;
    // The folder the document is looked for in.
    using FolderSource = std::function<QString()>;

    // `parent` owns the warning box. The opener and the folder default to the
    // platform's; tests hand in stand-ins.
    explicit HelpLauncher(QWidget* parent, Opener opener = {}, FolderSource folder = {});

    // Opens the help document; warns when the document is missing, raises 53
    // or 453 when the opener cannot be bound (platform_errors.h), says nothing
    // on any other failure. Runtime errors are not trapped here.
    void Image3_Click();
    // Same as a click on the picture.
    void Label5_Click();

private:
    QPointer<QWidget> parent_;
    Opener opener_;
    FolderSource folder_;
};

// The warning's text for a document missing from `folder`.
QString missingDocumentText(const QString& folder);

}  // namespace dorvella::help
