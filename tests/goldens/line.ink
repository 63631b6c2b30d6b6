# Line tool: a dot at the first click and a line at the second, several angles and widths.
#
attach 200 120
background paper.png
clear
pentype 2
width 3
color 0x201818
dot 60 60
line 60 60 109 70
dot 60 60
line 60 60 88 102
dot 60 60
line 60 60 50 109
dot 60 60
line 60 60 18 88
dot 60 60
line 60 60 11 50
dot 60 60
line 60 60 32 18
dot 60 60
line 60 60 70 11
dot 60 60
line 60 60 102 32
width 1
color 0xA03F1F
line 120 10 190 30
line 120 20 190 110 3
width 8
color 0x2020C0
dot 130 100
dot 160 100 5
line 130 70 185 70
# a line wholly off the surface draws nothing
line -50 -50 -10 -300
