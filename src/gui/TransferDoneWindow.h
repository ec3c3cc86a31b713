#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mx {

class FrontEnd;
class LanguageTable;

// What a finished download brought: the line naming the file (or folder), its sender and where
// it went, with buttons that open the file and its folder. Stays until the user closes it.
class TransferDoneWindow : public QDialog {
    Q_OBJECT
public:
    // path: the saved file, or the folder a folder transfer filled (folder set).
    TransferDoneWindow(const LanguageTable& language, FrontEnd& frontEnd, const QString& text,
                       const QString& path, bool folder, QWidget* parent = nullptr);

    QLabel& text() { return *m_text; }
    // Nullptr for a folder: the folder button opens it.
    QPushButton* openFileButton() { return m_openFile; }
    QPushButton& openFolderButton() { return *m_openFolder; }
    // The folder that holds the file (or the folder itself).
    const QString& folder() const { return m_folder; }

private:
    // Opens a local path with the desktop's handler; says so in a box when nothing opens it.
    void open(const QString& path);

    const LanguageTable& m_language;
    FrontEnd& m_frontEnd;
    QString m_folder;
    QLabel* m_text;
    QPushButton* m_openFile = nullptr;
    QPushButton* m_openFolder;
};

} // namespace mx
