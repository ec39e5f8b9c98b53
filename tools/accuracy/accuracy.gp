# Plots the per-year errors written by the accuracy program.
#   gnuplot -e "datafile='accuracy.dat'; outdir='docs/images'" tools/accuracy/accuracy.gp
set terminal pngcairo size 1100,620 font "sans,11"
set grid
set key outside right top
set xlabel "year"
set ylabel "median error (degrees)"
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

set output outdir."/accuracy.png"
set title "Sun, planets and catalogue stars against libnova (apparent place of date), median per year"
plot for [i in "0 1 2 3 4 5 6 7 8"] datafile index (i+0) using 1:2 with lines lw 2 lt (i+1) title columnheader(1), \
     datafile index 11 using 1:2 with lines lw 3 dt 2 lc rgb "black" title "Stars (J2000, unprecessed)"

set output outdir."/accuracy-moon.png"
set title "Moon against libnova ELP 2000-82B, median and largest per year"
set ylabel "error (degrees)"
plot datafile index 9 using 1:2 with lines lw 2 title "geocentric, median", \
     datafile index 9 using 1:3 with lines lw 1 title "geocentric, largest", \
     datafile index 10 using 1:2 with lines lw 2 title "topocentric, median", \
     datafile index 10 using 1:3 with lines lw 1 title "topocentric, largest"
