# The module's camera field (--fov) against the sky it shows (--span): the camera stands 700
# behind the centre of the 777 sphere the sky is drawn on.
# gnuplot tools/figures/fov-span.gp  (writes docs/images/fov-span.png; run from the repository root)
set terminal pngcairo size 1100,480 font "sans,11"
set output "docs/images/fov-span.png"
R = 777.0; d = 700.0
# Sky span (degrees) for a camera field f (degrees): where the top edge's ray meets the sphere.
t(a) = d*cos(a) + sqrt(R*R - d*d*sin(a)**2)
span(f) = 2*atan2(t(f/2*pi/180)*sin(f/2*pi/180), t(f/2*pi/180)*cos(f/2*pi/180) - d)*180/pi
set multiplot layout 1,2
# ---- the geometry, for --fov 40 ----
set title "--fov 40: the camera's field is 40°, the sky seen spans 76°"
set size ratio -1
unset key; unset tics; unset border
set xrange [-820:900]; set yrange [-830:830]
f = 40.0; a = f/2*pi/180; hx = -d + t(a)*cos(a); hy = t(a)*sin(a)
set object 1 circle at 0,0 size R fc rgb "#9aa7b8" lw 1.5 front fs empty
set arrow 1 from -d,0 to hx,hy nohead lc rgb "#d95f02" lw 2
set arrow 2 from -d,0 to hx,-hy nohead lc rgb "#d95f02" lw 2
set arrow 3 from 0,0 to hx,hy nohead lc rgb "#1b6ac9" lw 2 dt 2
set arrow 4 from 0,0 to hx,-hy nohead lc rgb "#1b6ac9" lw 2 dt 2
set arrow 5 from -d,0 to R,0 nohead lc rgb "#888888" lw 1 dt 3
set label 1 "camera" at -d,-60 center
set label 2 "centre" at 0,-60 center
set label 3 "700" at -d/2,-45 center
set label 4 "sphere of the sky, radius 777" at 0,-R-50 center
set label 5 "field 40°" at -d+140,14 tc rgb "#d95f02" font "sans,10"
set label 6 "span 76°" at 120,14 tc rgb "#1b6ac9"
set label 7 "picture top" at hx+20,hy+20
set label 8 "picture bottom" at hx+20,-hy-30
plot "+" using (-d):(0) with points pt 7 ps 1.5 lc rgb "#d95f02", \
     "+" using (0):(0) with points pt 7 ps 1 lc rgb "#1b6ac9"
# ---- span against field ----
unset object 1; unset arrow; unset label
set title "sky span (--span) for each camera field (--fov)"
set size noratio
set border; set tics; set grid
set key bottom right
set xrange [0:135]; set yrange [0:240]
set xlabel "--fov: the module's camera field, degrees"
set ylabel "--span: sky from top to bottom, degrees"
set samples 241
set label 11 "4 → 7.6" at 4,7.6 offset 1.2,0.6 left
set label 12 "40 → 75.9" at 40,75.9 offset 1.2,-0.8 left
set label 13 "60 → 113.5" at 60,113.5 offset 1.2,-0.8 left
set label 14 "90 → 169.1" at 90,169.1 offset 1.2,-0.8 left
set label 15 "120 → 222.6" at 120,222.6 offset -1.2,0.2 right
plot (x <= 120 ? span(x) : 1/0) with lines lw 2.5 lc rgb "#1b6ac9" title "span (the module's range ends at 120)", \
     x with lines lw 1 dt 2 lc rgb "#888888" title "span = field (a camera at the centre)", \
     "-" using 1:2 with points pt 7 lc rgb "#d95f02" notitle
4 7.6
40 75.9
60 113.5
90 169.1
120 222.6
e
unset multiplot
