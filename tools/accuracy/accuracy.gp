# Plots the per-year errors written by the accuracy program: columns year, precise median and
# largest (arcseconds), classic median and largest (degrees).
#   gnuplot -e "datafile='accuracy.dat'; outdir='docs/images'" tools/accuracy/accuracy.gp
set terminal pngcairo size 1100,620 font "sans,11"
set grid
set key outside right top
set xlabel "year"
set xrange [1990:2045]
# Ten distinguishable colours: the default cycle repeats after eight.
set linetype 1 lc rgb "#e6a800"
set linetype 2 lc rgb "#7f7f7f"
set linetype 3 lc rgb "#17becf"
set linetype 4 lc rgb "#d62728"
set linetype 5 lc rgb "#ff7f0e"
set linetype 6 lc rgb "#8c564b"
set linetype 7 lc rgb "#2ca02c"
set linetype 8 lc rgb "#1f77b4"
set linetype 9 lc rgb "#9467bd"
set linetype 10 lc rgb "#444444"

set output outdir."/accuracy.png"
set title "Precise model against DE405 (casacore) and astropy: median per year"
set ylabel "median error (arcseconds)"
plot for [i in "0 1 2 3 4 5 6 7 8 9"] datafile index (i+0) using 1:2 with lines lw 2 lt (i+1) title columnheader(1), \
     datafile index 10 using 1:2 with lines lw 3 dt 2 lc rgb "black" title "Stars (astropy)"

set output outdir."/accuracy-classic.png"
set title "Classic routines against the same references: median per year"
set ylabel "median error (degrees)"
plot for [i in "0 1 2 3 4 5 6 7 8 9"] datafile index (i+0) using 1:4 with lines lw 2 lt (i+1) title columnheader(1), \
     datafile index 10 using 1:4 with lines lw 3 dt 2 lc rgb "black" title "Stars (J2000, unprecessed)"
