#pragma once

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

namespace mx {

// skin.ini read the way Windows reads private-profile files: section and key names without
// regard to case, the first of duplicate keys wins, a missing or unreadable value gives the
// caller's default.
class SkinIni {
public:
    SkinIni() = default;
    explicit SkinIni(const QByteArray& text);
    // A missing or unreadable file reads as empty: every value takes its default.
    static SkinIni fromFile(const QString& path);

    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal integers only; anything else (empty, "12px", "x") gives def.
    int readInteger(const QString& section, const QString& key, int def) const;
    // 0 is false, any other number true.
    bool readBool(const QString& section, const QString& key, bool def) const;
    // Keys prefix + "_b", "_g", "_r", blue read first.
    QColor readColor(const QString& section, const QString& prefix, int defR, int defG,
                     int defB) const;

private:
    std::optional<QString> value(const QString& section, const QString& key) const;
    QHash<QString, QHash<QString, QString>> m_sections; // lower-case names
};

// An image button placed in a window's area below its title bar.
struct TSkinButton {
    bool Visible = true;
    int Left = 0;
    int Top = 0;
    int Width = 40;
    int Height = 40;
    bool SizeableWidth = true;
    bool SizeableHeight = true;
    QString UpPath;
    QString DownPath;
};

struct TSkinCloseButton {
    int Right = 8;
    int Top = 7;
    int Width = 18;
    int Height = 18;
    bool SizeableWidth = false;
    bool SizeableHeight = false;
    QString UpPath;
    QString DownPath;
};

// The main title bar (text = topic) or the private one (text = caption, plus the icon).
struct TSkinTitleBar {
    int Height = 26;
    bool SizeableHeight = false;
    bool TextVisible = true;
    int TextLeft = 133;
    int TextTop = 8;
    int TextMaxWidth = 338;
    int TextFontSize = 8;
    QColor TextEnabledColor{255, 255, 255};
    QColor TextDisabledColor{212, 208, 200};
    QString EnabledPath;
    QString DisabledPath;
    int IconLeft = 8;
    int IconTop = 8;
};

// A text control's placement and colours.
struct TSkinBox {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    QColor Color{255, 255, 255};
    QColor DisabledColor{212, 208, 200}; // the public input line while away
    QColor AwayTextColor{0, 0, 0};       // the away reason on DisabledColor
};

// The 13 buttons of the main window, in the order the loader reads them.
enum MainSkinButton {
    btnAbout,
    btnAlwaysOnTop,
    btnAway,
    btnMute,
    btnFreezeScrolling,
    btnChangeSkin,
    btnShowPriv,
    btnOptions,
    btnSession,
    btnIgnoreList,
    btnUsers,
    btnMinimize,
    btnClear,
    MainSkinButtonCount
};

enum PrivSkinButton { btnPrivFreezeScrolling, btnPrivClear, btnPrivP2pStatus, PrivSkinButtonCount };

// Every value of a skin. Default-constructed it holds the built-in defaults, which describe the
// "default" skin's layout.
struct TSkinLayout {
    TSkinLayout();

    bool FormTransparent = false;
    QColor FormTransparentColor{0, 0, 0};
    QString IconsPath;
    QColor IconsMaskColor{255, 206, 255};
    QString TransferAviPath;

    TSkinTitleBar TitleBar;
    TSkinCloseButton CloseButton;
    int MainWidth = 500;
    int MainHeight = 318;
    QString MainPath;
    std::array<TSkinButton, MainSkinButtonCount> Buttons;
    TSkinBox RichEdit;
    TSkinBox InputMemo;
    TSkinBox UserList;

    TSkinTitleBar PrivTitleBar;
    TSkinCloseButton PrivCloseButton;
    int PrivWidth = 294;
    int PrivHeight = 224;
    QString PrivPath;
    std::array<TSkinButton, PrivSkinButtonCount> PrivButtons;
    QString P2pPath;
    QString NotP2pPath;
    TSkinBox PrivRichEdit;
    TSkinBox PrivInputMemo;

    // Reads every value in place. A button whose visible is 0 keeps its other values.
    void read(const SkinIni& ini);
};

// The section name of a main button ("aboutbutton", ...) and of a private element.
QString mainButtonSection(MainSkinButton button);
QString privButtonSection(PrivSkinButton button);

// The file a skin path names inside skinDir ("\" and "/" both separate; on a case-sensitive file
// system a name that differs only in case is found). Empty when the path is empty, absolute,
// climbs out with "..", or ends up outside the folder through a link: such a picture counts as
// missing.
QString resolveSkinPath(const QString& skinDir, const QString& relativePath);

// v / 100 * size, rounded to the nearest whole number (halves away from zero, computed exactly).
int ScaleBySize(int v, int size);

// Where SizePublic puts everything, in window coordinates.
struct PublicGeometry {
    QSize form;
    QRect titleBar;
    QRect background;
    QPoint topic; // only when the topic is visible
    int topicFontSize = 0;
    int topicMaxWidth = 0;
    QRect closeButton;
    std::array<std::optional<QRect>, MainSkinButtonCount> buttons; // empty: not moved
    QRect richEdit;
    QRect inputMemo;
    QRect userList;
    int userListFirstColumn = 0;
};

struct PrivGeometry {
    QSize form;
    QRect titleBar;
    QRect background;
    QPoint caption;
    int captionFontSize = 0;
    int captionMaxWidth = 0;
    QPoint icon;
    QRect closeButton;
    std::array<std::optional<QRect>, PrivSkinButtonCount> buttons;
    QRect richEdit;
    QRect inputMemo;
};

PublicGeometry SizePublic(const TSkinLayout& skin, int size);
PrivGeometry SizePriv(const TSkinLayout& skin, int size);

} // namespace mx
