#pragma once

#include "SkinLayout.h"

#include <QImage>
#include <QList>
#include <QStringList>

namespace mx {

// The up and down pictures of one image button.
struct SkinButtonPictures {
    QImage Up;
    QImage Down;
};

// One loaded skin: its values and every picture. Created once and reloaded in place, so a picture
// that fails to load keeps what the previous skin had (nothing on the first load).
class SkinPictures {
public:
    // skinDir is the skin's own folder. Reads skin.ini (a missing file gives the defaults), then
    // every picture in the order of the file's keys, each on its own: a missing, unreadable or
    // refused one is listed in failures() and loading goes on. True when every picture loaded.
    bool LoadSkin(const QString& skinDir);

    const TSkinLayout& layout() const { return m_layout; }
    // The skin paths (as skin.ini writes them) that did not load in the last LoadSkin.
    const QStringList& failures() const { return m_failures; }
    const QString& skinDir() const { return m_skinDir; }

    // The user-list icons cut from the strip, the mask colour see-through.
    QList<QImage> Icons;
    QImage TitleBarEnabled;
    QImage TitleBarDisabled;
    SkinButtonPictures CloseButton;
    QImage Main;
    std::array<SkinButtonPictures, MainSkinButtonCount> Buttons;
    QImage PrivTitleBarEnabled;
    QImage PrivTitleBarDisabled;
    SkinButtonPictures PrivCloseButton;
    QImage Priv;
    std::array<SkinButtonPictures, PrivSkinButtonCount> PrivButtons; // p2p: Up direct, Down relayed

private:
    bool load(const QString& relativePath, QImage& picture);

    TSkinLayout m_layout;
    QStringList m_failures;
    QString m_skinDir;
};

// Which skin to start with: the stored name when its folder exists, else "default". Empty when
// neither exists (the program cannot start).
QString chooseStartSkin(const QString& skinsDir, const QString& skinName);

// Cuts a strip into size x size icons; pixels of the mask colour become transparent.
QList<QImage> cutIconStrip(const QImage& strip, const QColor& mask, int size = 16);

} // namespace mx
