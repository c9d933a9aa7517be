# Plot of qkq_check_bench's check.csv; `data` and `out` are set on the command line.
set datafile separator ','
set terminal pngcairo size 800,500 font ',10'
set key top left
set grid
set logscale xy
set xlabel 'rows in each card and vehicle table'
set ylabel 'median wall time (ms)'
set y2label 'check / other'
set y2tics
set y2range [0:0.5]
set output out.'/check.png'
set title 'The check before the first delete against the whole run and the bare copies'
plot data using 1:3 skip 1 with linespoints title 'whole run (check included)', \
     data using 1:4 skip 1 with linespoints title 'bare copies', \
     data using 1:2 skip 1 with linespoints title 'check alone', \
     data using 1:5 skip 1 axes x1y2 with linespoints dashtype 2 title 'check / run (right axis)', \
     data using 1:6 skip 1 axes x1y2 with linespoints dashtype 4 title 'check / bare copies (right axis)', \
     0.25 axes x1y2 with lines dashtype 3 title 'goal: a quarter of the bare copies'
