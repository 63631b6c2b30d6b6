# Dots and straight lines of the line tool.
#
attach 480 240
background paper.png   # a solid light picture, stretched over the surface
clear
pentype 2
width 3
color 0x201818
# the two-click line tool: a dot at the first click, the line at the second
dot 120 120
line 120 120 215 120
dot 120 120
line 120 120 202 168
dot 120 120
line 120 120 168 202
dot 120 120
line 120 120 120 215
dot 120 120
line 120 120 73 202
dot 120 120
line 120 120 38 168
dot 120 120
line 120 120 25 120
dot 120 120
line 120 120 38 73
dot 120 120
line 120 120 72 38
dot 120 120
line 120 120 120 25
dot 120 120
line 120 120 168 38
dot 120 120
line 120 120 202 72
width 6
color 0x2020C0
dot 300 40
line 300 40 450 40
dot 300 40 1
line 300 80 450 200 1
width 1
color 0xA03F1F
line 260 100 440 225
line 260 116 428 225
line 260 132 416 225
line 260 148 404 225
line 260 164 392 225
line 260 180 380 225
line 260 196 368 225
line 260 212 356 225
width 10
color 0x308020
dot 270 60
dot 310 60
dot 350 60
dot 390 60
dot 430 60
