#!/usr/bin/env python3
"""Writes a small skin package for uilib_demo: make_demo_skin.py OUT.zip"""
import math
import struct
import sys
import zipfile
import zlib


def png(width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)"""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def rounded(x, y, w, h, r):
    """Coverage 0..1 of pixel (x, y) in a w x h rounded rectangle."""
    cx = min(max(x + 0.5, r), w - r)
    cy = min(max(y + 0.5, r), h - r)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, r - d + 0.5))


def states(width, cell_h, colors, radius):
    def pixel(x, y):
        state = y // cell_h
        r, g, b = colors[state]
        a = rounded(x, y % cell_h, width, cell_h, radius)
        return (r, g, b, int(255 * a))
    return png(width, cell_h * len(colors), pixel)


def close_glyph(x, y):
    state = y // 24
    yy = y % 24
    bg = [(0, 0, 0, 0), (232, 17, 35, 255), (180, 10, 25, 255)][state]
    on_cross = 7 <= x <= 16 and 7 <= yy <= 16 and (abs(x - yy) <= 0.7 or abs(x + yy - 23) <= 0.7)
    return (255, 255, 255, 255) if on_cross else bg


def min_glyph(x, y):
    state = y // 24
    yy = y % 24
    bg = [(0, 0, 0, 0), (255, 255, 255, 60), (255, 255, 255, 110)][state]
    return (255, 255, 255, 255) if 7 <= x <= 16 and yy == 12 else bg


def progress(x, y):
    if y < 10:
        return (220, 224, 228, int(255 * rounded(x, y, 360, 10, 4)))
    return (9, 163, 220, int(255 * rounded(x, y - 10, 360, 10, 4)))


def check(x, y):
    cell, yy = y // 16, y % 16
    border = x in (1, 14) or yy in (1, 14)
    inside = 1 <= x <= 14 and 1 <= yy <= 14
    if not inside:
        return (0, 0, 0, 0)
    if border:
        return (150, 160, 170, 255)
    if cell == 4 and (abs(yy - (x + 3)) <= 0.8 and x <= 7 or abs(yy - (17 - x)) <= 0.8 and x >= 6):
        return (9, 163, 220, 255)
    return (255, 255, 255, 255)


def shadow(x, y):
    # A dark frame, 3 px thick where the corner cells cut it; fades outwards.
    w, h = 210, 143
    d = min(x, y, w - 1 - x, h - 1 - y)
    a = [40, 80, 140][min(d, 2)] if d < 3 else 0
    return (120, 130, 140, a)


def icon(x, y):
    r = int(60 + 150 * x / 120)
    g = int(200 - 100 * y / 120)
    return (r, g, 120, 255)


def tb(x, y):
    a = rounded(x, y, 20, 20, 10)
    return (255, 255, 255, int(255 * a))


LAYOUT = """<?xml version="1.0" encoding="UTF-8"?>
<Window size="600,400" caption="0,0,0,247" roundcorner="0,0" mininfo="600,400" maxinfo="600,400" bkcolor="#FFFFFFFF">
  <Font name="微软雅黑" size="15" bold="false" italic="false" />
  <Font name="微软雅黑" size="12" bold="false" italic="false" default="true" />
  <Font name="宋体" size="13" bold="true" italic="false" />
  <Font name="宋体" size="12" bold="true" italic="false" />
  <Font name="宋体" size="12" bold="false" italic="false" />
  <Font name="宋体" size="14" bold="true" italic="false" />
  <Font name="宋体" size="22" bold="true" italic="true" />
  <Font name="新细明体" size="12" bold="true" italic="false" />
  <Font name="微软雅黑" size="18" bold="true" italic="false" />
  <Font name="微软雅黑" size="23" bold="false" italic="false" />
  <VerticalLayout name="mainlayout" bkcolor="#FFFFFFFF">
    <HorizontalLayout width="600" hight="247" bkcolor="#FF09a3dc">
      <Label float="true" pos="10,10,30,30" bkimage="tb.png" width="20" height="20" />
      <Label float="true" pos="32,8,142,33" text="电脑版安装" font="0" align="left" textcolor="#FFFFFFFF" width="110" height="25" />
      <Button name="minbtn" float="true" pos="552,0,576,24" width="24" height="24" textcolor="#FF000000" disabledtextcolor="#FFA7A6AA" align="center"
              normalimage="file=&apos;Btn_Min.png&apos; source=&apos;0,0,24,24&apos;" hotimage="file='Btn_Min.png' source='0,24,24,48'" pushedimage="file='Btn_Min.png' source='0,48,24,72'" />
      <Button name="closebtn" float="true" pos="576,0,600,24" width="24" height="24" align="center"
              normalimage="file='Btn_Close.png' source='0,0,24,24'" hotimage="file='Btn_Close.png' source='0,24,24,48'" pushedimage="file='Btn_Close.png' source='0,48,24,72'" />
      <Label name="apkinfomation" float="true" pos="100,74,220,194" width="120" height="120" borderround="30,30" bkimage="icon.png" />
      <Label name="apkname" float="true" pos="225,74,500,194" text="这里显示游戏名字 with a rather long tail that must end in an ellipsis" font="8" align="center" endellipsis="true" textcolor="#FFFFFFFF" width="275" height="120" />
    </HorizontalLayout>
    <HorizontalLayout height="153" width="600">
      <TabLayout name="tabswitch" selectedid="1">
        <HorizontalLayout>
          <Button name="installbtn" float="true" pos="210,28,390,73" width="180" height="45" text="立即安装" font="9" textcolor="#FFFFFFFF"
                  normalimage="file='install.png' source='0,0,180,45'" hotimage="file='install.png' source='0,45,180,90'" pushedimage="file='install.png' source='0,90,180,135'" />
          <CheckBox name="chk_sethome" float="true" pos="12,127,162,143" width="150" height="16" text="设为主页" font="4" textpadding="20,2,0,0" align="left" textcolor="#FFbac0c5" selected="true"
                    normalimage="file='sysset/check.png' source='0,0,16,16' dest='0,0,16,16'" selectedimage="file='sysset/check.png' source='0,64,16,80' dest='0,0,16,16'" />
        </HorizontalLayout>
        <HorizontalLayout>
          <Label name="whatisdoing" float="true" pos="20,25,270,45" text="正在安装" font="0" align="left" textcolor="#FF000000" width="250" height="20" />
          <Label name="Downloadspeed" float="true" pos="330,25,580,45" text="下载速度" font="0" align="right" textcolor="#FF000000" width="250" height="20" />
          <Progress name="progress" float="true" pos="5,55,595,65" width="590" height="10" min="0" max="100" value="40" hor="true" align="center"
                    bkimage="file='progress.png' source='0,0,360,10' corner='2,2,2,2'" foreimage="file='progress.png' source='0,10,360,20' corner='2,2,2,2'" />
          <Label name="Promptinformation" float="true" pos="20,91,580,111" text="这里显示提示信息" font="0" align="center" textcolor="#FF09a3dc" width="560" height="20" />
          <CheckBox name="chk_soft1" float="true" pos="15,122,115,138" width="100" height="16" text="Option A" font="4" textpadding="20,2,0,0" align="left" textcolor="#FF606a75" selected="true"
                    normalimage="file='sysset/check.png' source='0,0,16,16' dest='0,0,16,16'" selectedimage="file='sysset/check.png' source='0,64,16,80' dest='0,0,16,16'" />
          <CheckBox name="chk_soft2" float="true" pos="115,122,215,138" width="100" height="16" text="Option B" font="4" textpadding="20,2,0,0" align="left" textcolor="#FF606a75" selected="false"
                    normalimage="file='sysset/check.png' source='0,0,16,16' dest='0,0,16,16'" selectedimage="file='sysset/check.png' source='0,64,16,80' dest='0,0,16,16'" />
        </HorizontalLayout>
        <HorizontalLayout>
          <Button name="finishbtn" float="true" pos="210,40,390,85" width="180" height="45" text="立即运行" font="9" textcolor="#FFFFFFFF"
                  normalimage="file='install.png' source='0,0,180,45'" hotimage="file='install.png' source='0,45,180,90'" pushedimage="file='install.png' source='0,90,180,135'" />
        </HorizontalLayout>
        <HorizontalLayout>
          <Button name="wrongbtn" float="true" pos="210,54,390,99" width="180" height="45" text="完成" font="9" textcolor="#FFFFFFFF"
                  normalimage="file='install.png' source='0,0,180,45'" hotimage="file='install.png' source='0,45,180,90'" pushedimage="file='install.png' source='0,90,180,135'" />
        </HorizontalLayout>
      </TabLayout>
    </HorizontalLayout>
  </VerticalLayout>
</Window>
"""

SHADOW = """<?xml version="1.0" encoding="UTF-8"?>
<Window size="606,406" caption="0,0,0,0" roundcorner="0,0" bktrans="true" shadow="true" shadowimage="shadow.png"
        shadowtopleft="0,0,3,3" shadowtopright="205,0,3,3" shadowbottomleft="0,136,3,3" shadowbottomright="205,136,3,3">
  <VerticalLayout />
</Window>
"""


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "demo_skin.zip"
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("demo.xml", LAYOUT)
        z.writestr("shadow.xml", SHADOW)
        z.writestr(zipfile.ZipInfo("sysset/"), b"")
        z.writestr("sysset/check.png", png(16, 128, check))
        z.writestr("tb.png", png(20, 20, tb))
        z.writestr("Btn_Min.png", png(24, 72, min_glyph))
        z.writestr("Btn_Close.png", png(24, 72, close_glyph))
        z.writestr("install.png", states(180, 45, [(9, 163, 220), (40, 185, 240), (5, 120, 170)], 6))
        z.writestr("progress.png", png(360, 20, progress))
        z.writestr("shadow.png", png(210, 143, shadow))
        z.writestr("icon.png", png(120, 120, icon))


if __name__ == "__main__":
    main()
