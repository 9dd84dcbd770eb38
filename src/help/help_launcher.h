// The help document launcher: the click on the help picture (`Image3`) and on
// the "Help" label below it (`Label5`).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace dorvella::help {

// The help document, a bare file name looked for in the application folder.
inline constexpr const char* kDocumentName = "Dorvella.pdf";
// The caption of the warning box: the application's title.
inline constexpr const char* kCaption = "Dorvella";

class HelpLauncher {
public:
    // Opens a bare file name from a folder; returns the shell's result code
    // (above 32 success, 2 file not found).
    using Opener = std::function<int(const QString& file, const QString& folder)>;
    // The folder the document is looked for in.
    using FolderSource = std::function<QString()>;

    // `parent` owns the warning box. The opener and the folder default to the
    // platform's; tests hand in stand-ins.
    explicit HelpLauncher(QWidget* parent, Opener opener = {}, FolderSource folder = {});

    // Opens the help document; warns when the document is missing. Runtime
    // errors are not trapped here.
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
