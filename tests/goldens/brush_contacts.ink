# Brush: a swelling stroke, and two brush contacts drawing at the same time.
#
attach 200 120
background paper.png
clear
pentype 3
width 14
color 0x2020C0
# slow at the ends, fast in the middle
down 15 30 0
move 18 31 0
move 21 33 0
move 24 34 0
move 27 36 0
move 32 38 0
move 37 41 0
move 44 44 0
move 52 47 0
move 63 50 0
move 78 48 0
move 93 40 0
move 109 28 0
move 127 20 0
move 144 22 0
move 156 28 0
move 164 32 0
move 170 36 0
move 175 39 0
move 179 41 0
move 182 43 0
move 185 45 0
up 185 45 0
color 0xA03F1F
# two contacts drawing at once; the second joins after 20 moves of the
# first, and its new tip restarts the taper of the stroke under way
down 15 80 1
move 19 79 1
move 23 79 1
move 27 78 1
move 31 77 1
move 35 77 1
move 39 76 1
move 43 75 1
move 47 75 1
move 50 74 1
move 54 73 1
move 58 73 1
move 62 72 1
move 66 72 1
move 70 71 1
move 74 71 1
move 78 70 1
move 82 70 1
move 86 70 1
move 90 70 1
move 94 70 1
move 98 70 1
down 60 112 2
move 102 70 1
move 64 111 2
move 106 71 1
move 68 110 2
move 110 71 1
move 72 109 2
move 114 72 1
move 76 108 2
move 118 72 1
move 79 107 2
move 122 73 1
move 83 106 2
move 126 74 1
move 87 105 2
move 130 75 1
move 91 104 2
move 134 76 1
move 95 103 2
move 138 77 1
move 99 103 2
move 141 78 1
move 103 102 2
move 145 79 1
move 107 101 2
move 149 80 1
move 111 101 2
move 153 81 1
move 115 100 2
move 157 82 1
move 119 100 2
move 161 83 1
move 123 100 2
move 165 84 1
move 127 100 2
move 168 85 1
move 131 100 2
move 172 86 1
move 135 101 2
move 176 88 1
move 139 101 2
move 180 89 1
move 143 102 2
move 185 90 1
move 147 103 2
up 185 90 1
move 150 103 2
move 154 104 2
move 158 105 2
move 162 105 2
move 166 106 2
move 170 107 2
move 174 108 2
move 178 109 2
move 185 110 2
up 185 110 2
