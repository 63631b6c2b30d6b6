# Brush: slow above (wide, dark), fast below (thin, pale); both taper in at the start.
#
attach 200 120
background paper.png
clear
pentype 3
width 16
color 0x201818
# slow: moves of 3 pixels
down 20 25 0
move 23 24 0
move 26 23 0
move 29 22 0
move 31 21 0
move 34 21 0
move 37 20 0
move 40 19 0
move 43 18 0
move 46 17 0
move 49 17 0
move 52 16 0
move 55 15 0
move 58 15 0
move 61 15 0
move 64 15 0
move 67 15 0
move 70 15 0
move 73 15 0
move 75 16 0
move 78 17 0
move 81 18 0
move 84 20 0
move 87 21 0
move 89 22 0
move 92 24 0
move 94 25 0
move 97 26 0
move 100 28 0
move 102 29 0
move 105 31 0
move 108 32 0
move 110 34 0
move 113 35 0
move 116 36 0
move 118 37 0
move 121 38 0
move 124 39 0
move 127 40 0
move 130 40 0
move 133 40 0
move 136 40 0
move 139 39 0
move 142 38 0
move 145 38 0
move 148 37 0
move 150 35 0
move 153 34 0
move 156 33 0
move 159 32 0
move 161 30 0
move 164 29 0
move 167 27 0
move 169 26 0
move 172 24 0
move 174 23 0
move 177 21 0
move 180 20 0
up 180 20 0
# fast: moves of 18 pixels, thinner and paler
down 20 85 0
move 37 80 0
move 55 75 0
move 73 75 0
move 89 82 0
move 105 91 0
move 121 98 0
move 139 99 0
move 156 93 0
move 180 80 0
up 180 80 0
