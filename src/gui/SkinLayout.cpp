/*
 * Turns a skin's skin.ini text into a TSkinLayout, then turns that layout into window geometry at
 * a given size percentage. SkinIni parses the text once into maps of lower-cased section and key
 * names. Its read helpers fall back to the caller's default when a value is missing or cannot be
 * parsed. TSkinLayout starts from built-in defaults, and read() overwrites them section by
 * section, taking each fallback from a freshly built default layout. resolveSkinPath maps a
 * skin-relative picture path onto a file inside the skin folder. SizePublic and SizePriv scale the
 * layout's numbers with ScaleBySize into rectangles for the main and private windows.
 */
#include "SkinLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>

namespace mx {

// Each line is trimmed, which also drops a trailing carriage return, so CRLF files parse like LF
// ones. current stays null until the first section header, so key lines before any header are
// dropped.
SkinIni::SkinIni(const QByteArray& text) {
    QHash<QString, QString>* current = nullptr;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            // "[Main]" gives "main", and a header with no closing bracket takes everything after
            // "[" as its name. A header repeated later gets the same inner hash from operator[],
            // so its keys join the earlier ones rather than replacing them.
            const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed().toLower();
            current = &m_sections[name];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq of 0 means the line starts with "=" and has no key; -1 means there is no "=" at all.
        // Both are skipped.
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // Only a value quoted at both ends loses its quotes: "abc" in quotes gives abc, while a
        // value with just an opening quote stays as written.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // The first occurrence of a key within a section wins, and later duplicates are ignored,
        // even across repeated headers.
        if (!current->contains(key))
            current->insert(key, value);
    }
}

SkinIni SkinIni::fromFile(const QString& path) {
    QFile file(path);
    // An empty SkinIni has no sections, so every read on it returns its default.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SkinIni(file.readAll());
}

std::optional<QString> SkinIni::value(const QString& section, const QString& key) const {
    const auto s = m_sections.constFind(section.toLower());
    if (s == m_sections.constEnd())
        return std::nullopt;
    const auto k = s->constFind(key.toLower());
    if (k == s->constEnd())
        return std::nullopt;
    return *k;
}

QString SkinIni::readString(const QString& section, const QString& key, const QString& def) const {
    const std::optional<QString> v = value(section, key);
    // An empty value counts as missing, so "key=" yields def rather than an empty string.
    return v && !v->isEmpty() ? *v : def;
}

int SkinIni::readInteger(const QString& section, const QString& key, int def) const {
    const std::optional<QString> v = value(section, key);
    if (!v)
        return def;
    bool ok = false;
    // Base 10 only, so "0x10" and "12px" fail and give def. The value is already trimmed, so
    // surrounding spaces never cause a failure.
    const int n = v->toInt(&ok, 10);
    return ok ? n : def;
}

bool SkinIni::readBool(const QString& section, const QString& key, bool def) const {
    // Goes through readInteger, so "1" or "-3" read as true and "0" as false. Text such as "yes"
    // cannot be parsed and yields def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QColor SkinIni::readColor(const QString& section, const QString& prefix, int defR, int defG,
                          int defB) const {
    const int b = readInteger(section, prefix + QStringLiteral("_b"), defB);
    const int g = readInteger(section, prefix + QStringLiteral("_g"), defG);
    const int r = readInteger(section, prefix + QStringLiteral("_r"), defR);
    // Each channel is clamped into 0..255, so r=300 becomes 255 and g=-5 becomes 0 rather than
    // producing an invalid colour.
    return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

namespace {

// Indexed by MainSkinButton, so these entries must stay in the enum's order; the same holds for
// kMainFiles and kMainPos below.
const char* const kMainSections[MainSkinButtonCount] = {
    "aboutbutton",        "alwaysontopbutton",     "awaybutton",
    "mutebutton",         "freezescrollingbutton", "changeskinbutton",
    "privautoshowbutton", "optionsbutton",         "sessionbutton",
    "ignorelistbutton",   "advusersinfobutton",    "minimizebutton",
    "clearbutton"};
// File stems of the default picture names.
const char* const kMainFiles[MainSkinButtonCount] = {
    "about",   "always_on_top", "away",   "mute",  "freezescrolling", "changeskin", "showpriv",
    "options", "session",       "ignore", "users", "minimize",        "clear"};
// Default left and top of each main button (all 40 x 40, both sizeable).
const int kMainPos[MainSkinButtonCount][2] = {
    {458, 113}, {382, 153}, {420, 153}, {458, 153}, {382, 193}, {420, 193}, {458, 193},
    {382, 233}, {420, 233}, {458, 233}, {382, 273}, {420, 273}, {458, 273}};

// Indexed by PrivSkinButton and kept in the enum's order.
const char* const kPrivSections[PrivSkinButtonCount] = {"priv_freezescrollingbutton",
                                                        "priv_clearbutton", "priv_p2pstatus"};

// Paths use backslashes, as skin.ini writes them; resolveSkinPath turns them into forward slashes.
// For "about" this gives buttons_up\about_up.bmp.
QString upPath(const QString& stem) {
    return QStringLiteral("buttons_up\\") + stem + QStringLiteral("_up.bmp");
}
QString downPath(const QString& stem) {
    return QStringLiteral("buttons_down\\") + stem + QStringLiteral("_down.bmp");
}

// A text area's section: its place (defaults from def) and its background colour (white unless
// the skin says otherwise) under colorKey.
TSkinBox readBox(const SkinIni& ini, const QString& section, const TSkinBox& def,
                 const QString& colorKey = QStringLiteral("color")) {
    TSkinBox box = def;
    box.Left = ini.readInteger(section, QStringLiteral("left"), def.Left);
    box.Top = ini.readInteger(section, QStringLiteral("top"), def.Top);
    box.Width = ini.readInteger(section, QStringLiteral("width"), def.Width);
    box.Height = ini.readInteger(section, QStringLiteral("height"), def.Height);
    // The colour's default is always white, not def.Color. DisabledColor and AwayTextColor stay as
    // they were in def.
    box.Color = ini.readColor(section, colorKey, 255, 255, 255);
    return box;
}

// A button section, read only when it is visible: its geometry, and with pictures its up and
// down pictures' paths from [path] (section + "_up", section + "_down").
void readButton(const SkinIni& ini, const QString& section, TSkinButton& button,
                const TSkinButton& def, bool withPictures = true) {
    button.Visible = ini.readBool(section, QStringLiteral("visible"), def.Visible);
    // A hidden button returns before any other key is read, so its geometry and paths keep
    // whatever values the target already held.
    if (!button.Visible)
        return;
    if (withPictures) {
        const QString path = QStringLiteral("path");
        // Picture keys live in the shared [path] section and are named after the button's section:
        // for "aboutbutton" they are aboutbutton_up and aboutbutton_down.
        button.UpPath = ini.readString(path, section + QStringLiteral("_up"), def.UpPath);
        button.DownPath = ini.readString(path, section + QStringLiteral("_down"), def.DownPath);
    }
    button.Left = ini.readInteger(section, QStringLiteral("left"), def.Left);
    button.Top = ini.readInteger(section, QStringLiteral("top"), def.Top);
    button.Width = ini.readInteger(section, QStringLiteral("width"), def.Width);
    button.Height = ini.readInteger(section, QStringLiteral("height"), def.Height);
    button.SizeableWidth =
        ini.readBool(section, QStringLiteral("sizeable_width"), def.SizeableWidth);
    button.SizeableHeight =
        ini.readBool(section, QStringLiteral("sizeable_height"), def.SizeableHeight);
}

// A title bar section; the main window's text is the topic, a private window's its caption.
// The pictures' paths stand in [path] under the section's own name.
void readTitleBar(const SkinIni& ini, const QString& section, const QString& text, int defaultLeft,
                  int defaultMaxWidth, const TSkinTitleBar& def, TSkinTitleBar& bar) {
    const QString path = QStringLiteral("path");
    // Text keys are prefixed with text, so the main bar reads "topic_left", "topic_font_size" and
    // so on.
    auto key = [&text](const char* rest) { return text + QLatin1String(rest); };
    // Height, sizeable_height and the text's top fall back to fixed values rather than to def, so
    // both title bars share these defaults.
    bar.Height = ini.readInteger(section, QStringLiteral("height"), 26);
    bar.SizeableHeight = ini.readBool(section, QStringLiteral("sizeable_height"), false);
    bar.TextVisible = ini.readBool(section, key("_visible"), true);
    bar.TextLeft = ini.readInteger(section, key("_left"), defaultLeft);
    bar.TextTop = ini.readInteger(section, key("_top"), 8);
    bar.TextMaxWidth = ini.readInteger(section, key("_max_width"), defaultMaxWidth);
    bar.TextEnabledColor = ini.readColor(section, key("_enabled_color"), 255, 255, 255);
    bar.TextDisabledColor = ini.readColor(section, key("_disabled_color"), 212, 208, 200);
    bar.TextFontSize = ini.readInteger(section, key("_font_size"), 8);
    bar.EnabledPath = ini.readString(path, section + QStringLiteral("_enabled"), def.EnabledPath);
    bar.DisabledPath =
        ini.readString(path, section + QStringLiteral("_disabled"), def.DisabledPath);
}

void readClose(const SkinIni& ini, const QString& section, const QString& pathPrefix,
               TSkinCloseButton& close) {
    // Geometry defaults come from a fresh TSkinCloseButton rather than from the layout. The
    // picture defaults are always the shared close pictures.
    const TSkinCloseButton def;
    close.Right = ini.readInteger(section, QStringLiteral("right"), def.Right);
    close.Top = ini.readInteger(section, QStringLiteral("top"), def.Top);
    close.Width = ini.readInteger(section, QStringLiteral("width"), def.Width);
    close.Height = ini.readInteger(section, QStringLiteral("height"), def.Height);
    close.SizeableWidth =
        ini.readBool(section, QStringLiteral("sizeable_width"), def.SizeableWidth);
    close.SizeableHeight =
        ini.readBool(section, QStringLiteral("sizeable_height"), def.SizeableHeight);
    const QString path = QStringLiteral("path");
    close.UpPath =
        ini.readString(path, pathPrefix + QStringLiteral("_up"), upPath(QStringLiteral("close")));
    close.DownPath = ini.readString(path, pathPrefix + QStringLiteral("_down"),
                                    downPath(QStringLiteral("close")));
}

// Position comes from kMainPos and picture names from kMainFiles. Size, visibility and sizeability
// keep TSkinButton's defaults: 40 x 40, visible, sizeable both ways.
TSkinButton defaultMainButton(int i) {
    TSkinButton b;
    b.Left = kMainPos[i][0];
    b.Top = kMainPos[i][1];
    b.UpPath = upPath(QLatin1String(kMainFiles[i]));
    b.DownPath = downPath(QLatin1String(kMainFiles[i]));
    return b;
}

TSkinButton defaultPrivButton(int i) {
    TSkinButton b;
    switch (i) {
    case btnPrivFreezeScrolling:
        // Aggregate order is Visible, Left, Top, Width, Height, SizeableWidth, SizeableHeight,
        // UpPath, DownPath.
        b = {true,
             233,
             193,
             25,
             25,
             true,
             true,
             upPath(QStringLiteral("priv_freezescrolling")),
             downPath(QStringLiteral("priv_freezescrolling"))};
        break;
    case btnPrivClear:
        b = {true,
             262,
             193,
             25,
             25,
             true,
             true,
             upPath(QStringLiteral("priv_clear")),
             downPath(QStringLiteral("priv_clear"))};
        break;
    default:
        // The p2p element gets no picture paths here; its two pictures come from P2pPath and
        // NotP2pPath instead.
        b = {true, 282, 212, 11, 11, true, true, QString(), QString()};
        break;
    }
    return b;
}

} // namespace

QString mainButtonSection(MainSkinButton button) {
    return QLatin1String(kMainSections[button]);
}

QString privButtonSection(PrivSkinButton button) {
    return QLatin1String(kPrivSections[button]);
}

// Paths are stored skin-relative, and nothing is checked on disk here.
TSkinLayout::TSkinLayout() {
    IconsPath = QStringLiteral("others\\icons.bmp");
    TransferAviPath = QStringLiteral("others/file_transfer.avi");
    TitleBar.EnabledPath = QStringLiteral("backgrounds\\titlebar_enabled.bmp");
    TitleBar.DisabledPath = QStringLiteral("backgrounds\\titlebar_disabled.bmp");
    CloseButton.UpPath = upPath(QStringLiteral("close"));
    CloseButton.DownPath = downPath(QStringLiteral("close"));
    MainPath = QStringLiteral("backgrounds\\main.bmp");
    for (int i = 0; i < MainSkinButtonCount; ++i)
        Buttons[i] = defaultMainButton(i);
    RichEdit = {12, 1, 366, 270, QColor(255, 255, 255), QColor(255, 255, 255)};
    InputMemo = {12, 284, 366, 22, QColor(255, 255, 255), QColor(212, 208, 200)};
    UserList = {381, 1, 111, 102, QColor(255, 255, 255), QColor(255, 255, 255)};
    PrivTitleBar.TextLeft = 26;
    PrivTitleBar.TextMaxWidth = 239;
    PrivTitleBar.EnabledPath = QStringLiteral("backgrounds\\priv_titlebar.bmp");
    // By default the private title bar uses one picture for both its enabled and disabled states.
    PrivTitleBar.DisabledPath = PrivTitleBar.EnabledPath;
    PrivCloseButton.UpPath = CloseButton.UpPath;
    PrivCloseButton.DownPath = CloseButton.DownPath;
    PrivPath = QStringLiteral("backgrounds\\priv.bmp");
    for (int i = 0; i < PrivSkinButtonCount; ++i)
        PrivButtons[i] = defaultPrivButton(i);
    P2pPath = QStringLiteral("others\\p2p.bmp");
    NotP2pPath = QStringLiteral("others\\not_p2p.bmp");
    PrivRichEdit = {8, 1, 278, 187, QColor(255, 255, 255), QColor(255, 255, 255)};
    PrivInputMemo = {8, 194, 218, 24, QColor(255, 255, 255), QColor(255, 255, 255)};
}

void TSkinLayout::read(const SkinIni& ini) {
    // Fallbacks come from a fresh default layout rather than from this object's current values.
    const TSkinLayout def;
    const QString path = QStringLiteral("path");
    const QString options = QStringLiteral("options");
    FormTransparent = ini.readBool(options, QStringLiteral("form_transparent"), false);
    FormTransparentColor =
        ini.readColor(options, QStringLiteral("form_transparent_color"), 0, 0, 0);
    IconsPath = ini.readString(path, QStringLiteral("icons"), def.IconsPath);
    IconsMaskColor =
        ini.readColor(QStringLiteral("icons"), QStringLiteral("transparent_color"), 255, 206, 255);
    TransferAviPath = ini.readString(path, QStringLiteral("filetransfer_avi"), def.TransferAviPath);

    // Unless the skin says otherwise, the main title text starts at x 133 and may be up to 338
    // wide.
    readTitleBar(ini, QStringLiteral("titlebar"), QStringLiteral("topic"), 133, 338, def.TitleBar,
                 TitleBar);
    readClose(ini, QStringLiteral("closebutton"), QStringLiteral("closebutton"), CloseButton);
    // [main] holds the size of the area below the title bar; SizePublic adds the title height on
    // top of it.
    MainWidth = ini.readInteger(QStringLiteral("main"), QStringLiteral("width"), 500);
    MainHeight = ini.readInteger(QStringLiteral("main"), QStringLiteral("height"), 318);
    MainPath = ini.readString(path, QStringLiteral("main"), def.MainPath);

    for (int i = 0; i < MainSkinButtonCount; ++i) {
        const QString section = mainButtonSection(MainSkinButton(i));
        readButton(ini, section, Buttons[i], def.Buttons[i]);
    }

    RichEdit = readBox(ini, QStringLiteral("richedit"), def.RichEdit);
    InputMemo =
        readBox(ini, QStringLiteral("inputmemo"), def.InputMemo, QStringLiteral("enabled_color"));
    InputMemo.DisabledColor =
        ini.readColor(QStringLiteral("inputmemo"), QStringLiteral("disabled_color"), 212, 208, 200);
    InputMemo.AwayTextColor =
        ini.readColor(QStringLiteral("inputmemo"), QStringLiteral("away_text_color"), 0, 0, 0);
    UserList = readBox(ini, QStringLiteral("userlist"), def.UserList);

    readTitleBar(ini, QStringLiteral("priv_titlebar"), QStringLiteral("caption"), 26, 239,
                 def.PrivTitleBar, PrivTitleBar);
    PrivTitleBar.IconLeft = ini.readInteger(QStringLiteral("priv_icon"), QStringLiteral("left"), 8);
    PrivTitleBar.IconTop = ini.readInteger(QStringLiteral("priv_icon"), QStringLiteral("top"), 8);
    readClose(ini, QStringLiteral("priv_closebutton"), QStringLiteral("priv_closebutton"),
              PrivCloseButton);
    PrivWidth = ini.readInteger(QStringLiteral("priv"), QStringLiteral("width"), 294);
    PrivHeight = ini.readInteger(QStringLiteral("priv"), QStringLiteral("height"), 224);
    PrivPath = ini.readString(path, QStringLiteral("priv"), def.PrivPath);

    for (int i = 0; i < PrivSkinButtonCount; ++i) {
        const QString section = privButtonSection(PrivSkinButton(i));
        // The p2p element's two pictures have keys of their own.
        readButton(ini, section, PrivButtons[i], def.PrivButtons[i], i != btnPrivP2pStatus);
    }
    // The p2p pictures are read only for a visible element, so a hidden one keeps its previous
    // paths.
    if (PrivButtons[btnPrivP2pStatus].Visible) {
        P2pPath = ini.readString(path, QStringLiteral("priv_p2p"), def.P2pPath);
        NotP2pPath = ini.readString(path, QStringLiteral("priv_not_p2p"), def.NotP2pPath);
    }

    PrivRichEdit = readBox(ini, QStringLiteral("priv_richedit"), def.PrivRichEdit);
    PrivInputMemo = readBox(ini, QStringLiteral("priv_inputmemo"), def.PrivInputMemo);
}

QString resolveSkinPath(const QString& skinDir, const QString& relativePath) {
    // "Buttons_Up\About_Up.bmp" becomes "Buttons_Up/About_Up.bmp" and is then looked up part by
    // part.
    QString rel = relativePath.trimmed();
    rel.replace(u'\\', u'/');
    // A leading slash or a drive letter such as "C:" marks an absolute path, which is refused.
    if (rel.isEmpty() || rel.startsWith(u'/') || (rel.size() >= 2 && rel.at(1) == u':'))
        return {};
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    // Empty parts from doubled or trailing separators were already dropped by the split.
    QString current = QDir::cleanPath(skinDir);
    for (const QString& part : parts) {
        // Any ".." is refused outright rather than resolved.
        if (part == QStringLiteral(".."))
            return {};
        if (part == QStringLiteral("."))
            continue;
        QString next = current + u'/' + part;
        // The case-insensitive search takes the first matching entry in listing order. With no
        // match, next keeps the spelled name and the walk goes on, so the result names a file that
        // does not exist.
        if (!QFileInfo::exists(next)) {
            // A skin made on Windows may differ in case from its skin.ini.
            const QStringList entries =
                QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = current + u'/' + entry;
                    break;
                }
            }
        }
        current = next;
    }
    // canonicalFilePath is empty for a path that does not exist, so the containment check runs
    // only when both the folder and the target exist. A missing target is still returned, and
    // loading it fails later. A link leading outside the folder puts target outside base and gives
    // an empty result.
    const QString base = QFileInfo(skinDir).canonicalFilePath();
    const QString target = QFileInfo(current).canonicalFilePath();
    if (!base.isEmpty() && !target.isEmpty() && !target.startsWith(base + u'/'))
        return {};
    return current;
}

int ScaleBySize(int v, int size) {
    // Exact, so that 113 at 150 % is 169.5 and rounds up rather than to a float's 169.4999.
    const long long product = static_cast<long long>(v) * size;
    // Integer rounding with halves away from zero: 113 at 150 is 16950, plus 50 is 17000, divided
    // by 100 gives 170, and -113 gives -170. The product is taken in 64 bits so it cannot overflow
    // before the division.
    return int(product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100));
}

namespace {

// Used for values that have a sizeable flag in the skin: unflagged values keep their pixel size at
// any percentage.
int scaledIf(bool scale, int v, int size) {
    return scale ? ScaleBySize(v, size) : v;
}

QRect closeRect(const TSkinCloseButton& c, bool titleSizeable, int titleWidth, int size) {
    const int width = scaledIf(c.SizeableWidth, c.Width, size);
    const int height = scaledIf(c.SizeableHeight, c.Height, size);
    // The close button is anchored to the title bar's right edge, and Right is always scaled. With
    // defaults at 100 this gives 500 - 18 - 8 = 474; at 150 it gives 750 - 18 - 12 = 720, with the
    // button itself staying 18 x 18.
    const int left = titleWidth - width - ScaleBySize(c.Right, size);
    // Its top follows the title bar's sizeable_height, not the button's own flags.
    return QRect(left, scaledIf(titleSizeable, c.Top, size), width, height);
}

QRect buttonRect(const TSkinButton& b, int titleHeight, int size) {
    // Left and top are always scaled and then shifted down by the already scaled title height. The
    // about button at 150 with the default title bar lands at x 687, y 170 + 26 = 196.
    return QRect(ScaleBySize(b.Left, size), ScaleBySize(b.Top, size) + titleHeight,
                 scaledIf(b.SizeableWidth, b.Width, size),
                 scaledIf(b.SizeableHeight, b.Height, size));
}

// Text boxes scale every side, whatever the flags say.
QRect boxRect(const TSkinBox& b, int titleHeight, int size) {
    return QRect(ScaleBySize(b.Left, size), ScaleBySize(b.Top, size) + titleHeight,
                 ScaleBySize(b.Width, size), ScaleBySize(b.Height, size));
}

} // namespace

PublicGeometry SizePublic(const TSkinLayout& skin, int size) {
    PublicGeometry g;
    const int width = ScaleBySize(skin.MainWidth, size);
    const int height = ScaleBySize(skin.MainHeight, size);
    const TSkinTitleBar& t = skin.TitleBar;
    // With the default non-sizeable title bar, its height stays 26 at any size while the area
    // below it scales.
    const int titleHeight = scaledIf(t.SizeableHeight, t.Height, size);
    g.titleBar = QRect(0, 0, width, titleHeight);
    g.background = QRect(0, titleHeight, width, height);
    g.form = QSize(width, titleHeight + height);
    // The text's x always scales, but its y and font size scale only with a sizeable title height,
    // so they keep their place inside a fixed bar.
    g.topic = QPoint(ScaleBySize(t.TextLeft, size), scaledIf(t.SizeableHeight, t.TextTop, size));
    g.topicFontSize = scaledIf(t.SizeableHeight, t.TextFontSize, size);
    g.topicMaxWidth = ScaleBySize(t.TextMaxWidth, size);
    g.closeButton = closeRect(skin.CloseButton, t.SizeableHeight, width, size);
    for (int i = 0; i < MainSkinButtonCount; ++i) {
        // Hidden buttons leave their optional empty.
        if (skin.Buttons[i].Visible)
            g.buttons[i] = buttonRect(skin.Buttons[i], titleHeight, size);
    }
    g.richEdit = boxRect(skin.RichEdit, titleHeight, size);
    g.inputMemo = boxRect(skin.InputMemo, titleHeight, size);
    g.userList = boxRect(skin.UserList, titleHeight, size);
    // The first column is the list width less 25 pixels: a 111-wide list gives 86 at 100, and at
    // 150 the list is 167 wide and the column 142.
    g.userListFirstColumn = g.userList.width() - 25;
    return g;
}

PrivGeometry SizePriv(const TSkinLayout& skin, int size) {
    PrivGeometry g;
    const int width = ScaleBySize(skin.PrivWidth, size);
    const int height = ScaleBySize(skin.PrivHeight, size);
    const TSkinTitleBar& t = skin.PrivTitleBar;
    const int titleHeight = scaledIf(t.SizeableHeight, t.Height, size);
    g.titleBar = QRect(0, 0, width, titleHeight);
    g.background = QRect(0, titleHeight, width, height);
    g.form = QSize(width, titleHeight + height);
    g.caption = QPoint(ScaleBySize(t.TextLeft, size), scaledIf(t.SizeableHeight, t.TextTop, size));
    g.captionFontSize = scaledIf(t.SizeableHeight, t.TextFontSize, size);
    g.captionMaxWidth = ScaleBySize(t.TextMaxWidth, size);
    // The icon follows the caption's rule: x always scaled, y only with a sizeable title height.
    g.icon = QPoint(ScaleBySize(t.IconLeft, size), scaledIf(t.SizeableHeight, t.IconTop, size));
    g.closeButton = closeRect(skin.PrivCloseButton, t.SizeableHeight, width, size);
    for (int i = 0; i < PrivSkinButtonCount; ++i) {
        if (skin.PrivButtons[i].Visible)
            g.buttons[i] = buttonRect(skin.PrivButtons[i], titleHeight, size);
    }
    g.richEdit = boxRect(skin.PrivRichEdit, titleHeight, size);
    g.inputMemo = boxRect(skin.PrivInputMemo, titleHeight, size);
    return g;
}

} // namespace mx
