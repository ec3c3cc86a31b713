/*
 * Loads a skin's pictures from its folder into the public image fields, following the paths in a
 * TSkinLayout read from skin.ini, and records each path that fails to load. LoadSkin fills
 * layout(), failures() and the pictures together for one skin. A picture that fails keeps its
 * earlier image. The file also picks the starting skin and cuts the user-list icon strip.
 */
#include "SkinPictures.h"

#include <QDir>
#include <QFileInfo>

namespace mx {

bool SkinPictures::load(const QString& relativePath, QImage& picture) {
    const QString file = resolveSkinPath(m_skinDir, relativePath);
    QImage loaded;
    // A path refused by resolveSkinPath and an unreadable file are recorded alike, under the path
    // as skin.ini gives it.
    if (file.isEmpty() || !loaded.load(file)) {
        m_failures << relativePath;
        return false;
    }
    // The target is changed only on success.
    picture = loaded;
    return true;
}

bool SkinPictures::LoadSkin(const QString& skinDir) {
    m_skinDir = QDir::cleanPath(skinDir);
    m_failures.clear();
    const SkinIni ini = SkinIni::fromFile(resolveSkinPath(m_skinDir, QStringLiteral("skin.ini")));
    m_layout.read(ini);
    const TSkinLayout& s = m_layout;

    QImage strip;
    // Icons are replaced only when the strip loads; otherwise the previous skin's icons stay.
    if (load(s.IconsPath, strip))
        Icons = cutIconStrip(strip, s.IconsMaskColor);
    load(s.TitleBar.EnabledPath, TitleBarEnabled);
    load(s.TitleBar.DisabledPath, TitleBarDisabled);
    load(s.CloseButton.UpPath, CloseButton.Up);
    load(s.CloseButton.DownPath, CloseButton.Down);
    load(s.MainPath, Main);
    for (int i = 0; i < MainSkinButtonCount; ++i) {
        // Hidden buttons are neither loaded nor counted as failures.
        if (!s.Buttons[i].Visible)
            continue;
        load(s.Buttons[i].UpPath, Buttons[i].Up);
        load(s.Buttons[i].DownPath, Buttons[i].Down);
    }
    load(s.PrivTitleBar.EnabledPath, PrivTitleBarEnabled);
    load(s.PrivTitleBar.DisabledPath, PrivTitleBarDisabled);
    load(s.PrivCloseButton.UpPath, PrivCloseButton.Up);
    load(s.PrivCloseButton.DownPath, PrivCloseButton.Down);
    load(s.PrivPath, Priv);
    for (int i = 0; i < PrivSkinButtonCount; ++i) {
        if (!s.PrivButtons[i].Visible)
            continue;
        // The p2p element's Up is the direct picture and its Down the relayed one, each read from
        // its own key.
        if (i == btnPrivP2pStatus) {
            load(s.P2pPath, PrivButtons[i].Up);
            load(s.NotP2pPath, PrivButtons[i].Down);
        } else {
            load(s.PrivButtons[i].UpPath, PrivButtons[i].Up);
            load(s.PrivButtons[i].DownPath, PrivButtons[i].Down);
        }
    }
    return m_failures.isEmpty();
}

QString chooseStartSkin(const QString& skinsDir, const QString& skinName) {
    const bool plainName = !skinName.isEmpty() && !skinName.contains(u'/') &&
                           !skinName.contains(u'\\') && skinName != QStringLiteral("..");
    // The stored name is used only if it has no separators and is not "..", so it names a folder
    // directly under skinsDir.
    if (plainName && QFileInfo(skinsDir + u'/' + skinName).isDir())
        return skinName;
    if (QFileInfo(skinsDir + QStringLiteral("/default")).isDir())
        return QStringLiteral("default");
    return {};
}

QList<QImage> cutIconStrip(const QImage& strip, const QColor& mask, int size) {
    QList<QImage> icons;
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = mask.rgb() & 0xffffff;
    // Only whole icons are cut: a 40-pixel-wide strip with size 16 gives two icons and drops the
    // last 8 columns.
    for (int x = 0; x + size <= argb.width(); x += size) {
        QImage icon = argb.copy(x, 0, size, std::min(size, argb.height()));
        for (int y = 0; y < icon.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
            for (int i = 0; i < icon.width(); ++i) {
                // Alpha is ignored in the comparison, and a matching pixel becomes 0, fully
                // transparent.
                if ((line[i] & 0xffffff) == key)
                    line[i] = 0;
            }
        }
        icons << icon;
    }
    return icons;
}

} // namespace mx
