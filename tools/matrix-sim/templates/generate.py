#!/usr/bin/env python3
"""Writes the command templates of the reference matrix family.

    tools/matrix-sim/templates/generate.py [resources/data]

One folder per interface language (command0 simplified Chinese, command1
traditional Chinese, command2 English) holding SYSTEM.ini and one file per
card-type file name. Command wording is the same in every folder; only the
entry texts of the list groups (the part after "NN.") are translated.

Wording of the family:
  * every command is short ASCII and ends in "." (the fixed commands the
    console builds itself end in ";"), so the matrix can split commands that
    arrive without a line end;
  * port and value placeholders are Qt's %1, %2;
  * list-group commands carry their two-digit entry number after a
    three-letter code, e.g. "%1IAU02." = input audio, entry 2.

Keys are written the way QSettings escapes them (non-ASCII as %UXXXX) and
every value is quoted, so no value can be read as a comment or a list.
"""
import os
import sys

LANGS = 3  # 0 zh_CN, 1 zh_TW, 2 en_US


def t(zh_cn, zh_tw, en):
    return (zh_cn, zh_tw, en)


def same(text):
    return (text, text, text)


AUTO = t("自动", "自動", "Auto")

# ---- list entries ---------------------------------------------------------
AUDIO_IN_FULL = [t("嵌入音频", "嵌入音訊", "Embedded"), t("外接音频", "外接音訊", "External"),
                 t("静音", "靜音", "Mute")]
AUDIO_IN_EXT = [t("外接音频", "外接音訊", "External"), t("静音", "靜音", "Mute")]
AUDIO_IN_SDI = [t("嵌入音频", "嵌入音訊", "Embedded"), t("静音", "靜音", "Mute")]
AUDIO_OUT_FULL = [t("嵌入音频", "嵌入音訊", "Embedded"), t("解嵌音频", "解嵌音訊", "De-embedded"),
                  t("静音", "靜音", "Mute")]
AUDIO_OUT_EXT = [t("外接音频", "外接音訊", "External"), t("静音", "靜音", "Mute")]

FORMAT_HDMI_IN = [AUTO, same("HDMI"), same("DVI")]
FORMAT_4K_IN = [AUTO, same("HDMI 2.0"), same("HDMI 1.4")]
FORMAT_VGA_IN = [AUTO, same("RGB"), same("YPbPr")]
FORMAT_AV_IN = [AUTO, same("PAL"), same("NTSC")]
FORMAT_SDI_IN = [AUTO, same("SD-SDI"), same("HD-SDI"), same("3G-SDI")]
FORMAT_OUT = [same("HDMI"), same("DVI")]

SUBTITLE = [t("关", "關", "Off"), t("开", "開", "On")]
SUBTITLE_POS = [t("左上角", "左上角", "Top left"), t("右上角", "右上角", "Top right"),
                t("左下角", "左下角", "Bottom left"), t("右下角", "右下角", "Bottom right")]
SUBTITLE_COLOR = [t("白色", "白色", "White"), t("红色", "紅色", "Red"), t("绿色", "綠色", "Green"),
                  t("蓝色", "藍色", "Blue"), t("黑色", "黑色", "Black")]

RES_HD = [AUTO] + [same(r) for r in (
    "1024x768P 60", "1280x720P 50", "1280x720P 60", "1280x1024P 60", "1360x768P 60",
    "1440x900P 60", "1600x1200P 60", "1920x1080P 50", "1920x1080P 60", "1920x1200P 60")]
RES_4K = RES_HD + [same("3840x2160P 30"), same("3840x2160P 60")]
RES_SDI = [AUTO] + [same(r) for r in (
    "720x576I 50", "1280x720P 50", "1280x720P 60", "1920x1080I 50", "1920x1080P 50",
    "1920x1080P 60")]
RES_AV = [same("PAL"), same("NTSC")]
MAIN_RES = [same(r) for r in ("3840x2160P 30", "1920x1080P 60", "1920x1080P 30",
                              "1280x720P 30")]
SUB_RES = [same(r) for r in ("1280x720 P 30", "960x540 P 30", "640x360 P 30")]

INTERNAL_EDID = [same(n) for n in (
    "720P-2D-2.0", "1080P-2D-2.0", "1080P-3D-2.0", "1080P-2D-5.1", "1080I-2D-2.0",
    "1920x1200-2D-2.0", "4K30-2D-2.0", "4K60-2D-2.0", "4K60-HDR-5.1")]


# ---- card kinds -----------------------------------------------------------
PICTURE_IN = [("Chroma", "%1CHR%2."), ("Brightness", "%1BRI%2."), ("Contrast", "%1CON%2."),
              ("Sharpness", "%1SHP%2.")]
SUBTITLE_TEXT = [("SubTitleContent", "%1SUB{%2}.")]
STEPS_OUT = [("AddBrightness", "%1BRI+."), ("ReduceBrightness", "%1BRI-."),
             ("AddContrast", "%1CON+."), ("ReduceContrast", "%1CON-."),
             ("AddSaturation", "%1SAT+."), ("ReduceSaturation", "%1SAT-.")]
STEPS_OUT_NO_SAT = STEPS_OUT[:4]


def input_card(audio, fmt, picture=True):
    groups = []
    if audio:
        groups.append(("AUDIO", "IAU", audio))
    if fmt:
        groups.append(("FORMAT", "IFM", fmt))
    groups += [("SUBTITLE", "STS", SUBTITLE), ("SUBTITLE_POS", "STP", SUBTITLE_POS),
               ("SUBTITLE_COLOR", "STC", SUBTITLE_COLOR)]
    config = (PICTURE_IN if picture else []) + SUBTITLE_TEXT
    return config, groups


def output_card(res, audio, fmt, steps=STEPS_OUT):
    groups = [("RESOLUTION", "ORS", res)]
    if audio:
        groups.append(("AUDIO", "OAU", audio))
    if fmt:
        groups.append(("FORMAT", "OFM", fmt))
    return list(steps), groups


CARDS = {
    "HDMI I": input_card(AUDIO_IN_FULL, FORMAT_HDMI_IN),
    "DVI I": input_card(AUDIO_IN_EXT, None),
    "SDI I": input_card(AUDIO_IN_SDI, FORMAT_SDI_IN, picture=False),
    "VGA I": input_card(AUDIO_IN_EXT, FORMAT_VGA_IN),
    "AV I": input_card(AUDIO_IN_EXT, FORMAT_AV_IN),
    "HDBT I": input_card(AUDIO_IN_FULL, FORMAT_HDMI_IN),
    "HDBT C I": input_card(AUDIO_IN_FULL, None),
    "Fiber I": input_card(AUDIO_IN_FULL, FORMAT_HDMI_IN),
    "4K HDMI I": input_card(AUDIO_IN_FULL, FORMAT_4K_IN),
    "4K Fiber I": input_card(None, FORMAT_4K_IN),
    "4K HDBT I": input_card(AUDIO_IN_FULL, FORMAT_4K_IN),
    "DVI C I": input_card(AUDIO_IN_EXT, None),
    # IP input cards are set up through their decoder box; no matrix commands.
    "IP I": ([], []),
    "HDMI O": output_card(RES_HD, AUDIO_OUT_FULL, FORMAT_OUT),
    "DVI O": output_card(RES_HD, AUDIO_OUT_EXT, None),
    "SDI O": output_card(RES_SDI, AUDIO_IN_SDI, None),
    "VGA O": output_card(RES_HD, AUDIO_OUT_EXT, None),
    "AV O": output_card(RES_AV, AUDIO_OUT_EXT, None),
    "HDBT O": output_card(RES_HD, AUDIO_OUT_FULL, FORMAT_OUT),
    "HDBT C O": output_card(RES_HD, AUDIO_OUT_FULL, None, STEPS_OUT_NO_SAT),
    "Fiber O": output_card(RES_HD, AUDIO_OUT_FULL, FORMAT_OUT),
    "4K HDMI O": output_card(RES_4K, AUDIO_OUT_FULL, FORMAT_OUT),
    "4K Fiber O": output_card(RES_4K, None, None),
    "4K HDBT O": output_card(RES_4K, AUDIO_OUT_FULL, FORMAT_OUT),
    "DVI C O": output_card(RES_HD, AUDIO_OUT_EXT, None),
    "Preview O": ([], [("MainRESOLUTION", "PMR", MAIN_RES), ("SubRESOLUTION", "PSR", SUB_RES)]),
}

SYSTEM_COMMANDS = [
    ("InitCardList", "/*Init."),
    ("InCardList", "/*InCard."),
    ("OutCardList", "/*OutCard."),
    ("ReleaseCardList", "/*Release."),
    ("FrontPanelVer", "/^FrontVer."),
    ("BackPanelVer", "/^BackVer."),
    ("KeyBoardLock", "/~Lock."),
    ("IOStatus", "Status."),
    # Contains "/V": the link hands the raw reply bytes (type, 4 octets) back.
    ("IpCardAddr", "/VIP%1:%2."),
    ("SwitchIO", "%1V%2."),
    ("SwitchAll", "%1All."),
    ("CloseOut", "Close%1."),
    ("CloseAll", "CloseAll."),
    ("SceneSave", "Save%1."),
    ("SceneCall", "Recall%1."),
    ("SceneClear", "Clear%1."),
    ("PortBackup", "Backup%1."),
    ("TurnOffBackup", "BackupOff."),
    ("GetBackupPort", "GetBackupPort."),
    ("EdidWrite", "EDIDUpgrade%1."),
    ("EdidRead", "GetOutEDID%1."),
    ("CopyEDID", "CopyEDID%1To%2."),
]


def escape_key(key):
    """QSettings' INI key escaping."""
    out = []
    for ch in key:
        c = ord(ch)
        if ch == "/":
            out.append("\\")
        elif ch.isascii() and (ch.isalnum() or ch in "_-."):
            out.append(ch)
        elif c <= 0xFF:
            out.append("%%%02X" % c)
        else:
            out.append("%%U%04X" % c)
    return "".join(out)


def quote(value):
    assert '"' not in value and "\\" not in value, value
    return '"%s"' % value


def write_ini(path, header, sections):
    lines = ["; " + header]
    for name, entries in sections:
        lines.append("")
        lines.append("[%s]" % escape_key(name))
        for key, value in entries:
            lines.append("%s=%s" % (escape_key(key), quote(value)))
    data = "\n".join(lines) + "\n"
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(data)


def list_entries(code, entries, lang):
    return [("%02d.%s" % (i + 1, e[lang]), "%%1%s%02d." % (code, i + 1))
            for i, e in enumerate(entries)]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "resources", "data")
    for lang in range(LANGS):
        folder = os.path.join(root, "command%d" % lang)
        os.makedirs(folder, exist_ok=True)
        write_ini(os.path.join(folder, "SYSTEM.ini"),
                  "Device-wide commands of the reference matrix family.",
                  [("COMMAND", SYSTEM_COMMANDS),
                   ("INTERNAL_EDID", list_entries("EDM", INTERNAL_EDID, lang))])
        for name, (config, groups) in sorted(CARDS.items()):
            sections = []
            if config:
                sections.append(("CONFIG", config))
            for group, code, entries in groups:
                sections.append((group, list_entries(code, entries, lang)))
            write_ini(os.path.join(folder, name + ".ini"),
                      "Commands of the %s card of the reference matrix family." % name,
                      sections)


if __name__ == "__main__":
    main()
