#pragma once

#include <QObject>
#include <QString>

// Carries the matrix model and card-type enumerations. Their value names are
// looked up at run time (template file names come from them), so the names
// are data and must not change.
class PublicClass : public QObject
{
    Q_OBJECT
public:
    enum eDEVICE_TYPE {
        _4x4 = 4,
        _8x8 = 8,
        _16x16 = 16,
        _32x32 = 32,
        _64x64 = 64,
        _96x96 = 96,
        _128x128 = 128,
        _144x144 = 144,
        _160x160 = 160,
    };
    Q_ENUM(eDEVICE_TYPE)

    enum eCARD_TYPE {
        eCARD_TYPE_NONE = 0,
        eCARD_TYPE_HDMI_I = 1,
        eCARD_TYPE_HDMI_O = 2,
        eCARD_TYPE_DVI_I = 3,
        eCARD_TYPE_DVI_O = 4,
        eCARD_TYPE_SDI_I = 5,
        eCARD_TYPE_SDI_O = 6,
        eCARD_TYPE_VGA_I = 7,
        eCARD_TYPE_VGA_O = 8,
        eCARD_TYPE_AV_I = 9,
        eCARD_TYPE_AV_O = 10,
        eCARD_TYPE_HDMI_SDI_2HDMI_I = 11,
        eCARD_TYPE_HDMI_SDI_2SDI_I = 12,
        eCARD_TYPE_HDMI_SDI_2HDMI_O = 13,
        eCARD_TYPE_HDMI_SDI_2SDI_O = 14,
        eCARD_TYPE_HDMI_VGA_2HDMI_I = 15,
        eCARD_TYPE_HDMI_VGA_2VGA_I = 16,
        eCARD_TYPE_HDMI_VGA_2HDMI_O = 17,
        eCARD_TYPE_HDMI_VGA_2VGA_O = 18,
        eCARD_TYPE_HDBT_I = 19,
        eCARD_TYPE_HDBT_O = 20,
        eCARD_TYPE_HDBT_C_I = 21,
        eCARD_TYPE_HDBT_C_O = 22,
        eCARD_TYPE_Fiber_I = 23,
        eCARD_TYPE_Fiber_O = 24,
        eCARD_TYPE_4K_HDMI_I = 25,
        eCARD_TYPE_4K_HDMI_O = 26,
        eCARD_TYPE_4K_Fiber_I = 27,
        eCARD_TYPE_4K_Fiber_O = 28,
        eCARD_TYPE_4K_HDBT_I = 29,
        eCARD_TYPE_4K_HDBT_O = 30,
        eCARD_TYPE_Preview_O = 158,
        eCARD_TYPE_IP_I = 159,
        eCARD_TYPE_DVI_C_I = 160,
        eCARD_TYPE_DVI_C_O = 161,
        eCARD_TYPE_SYSTEM = 162,
    };
    Q_ENUM(eCARD_TYPE)
};

// Display or file name of a card type. Mode 0: one name per card without side
// (shown to the operator); mode 1: one name per card and side; mode 2: one
// name per signal kind (template file names); other modes: the plain name.
QString cardTypeName(int type, int mode);

namespace VortanHelper {

// True for 1 to 161 inclusive.
bool isValidCardType(int type);

// Template of group/key in data/command<language>/<mode-2 name of type>.ini;
// empty when the file, group or key is missing. Read anew on every call.
QString getCMD(int type, const QString &group, const QString &key);

} // namespace VortanHelper
