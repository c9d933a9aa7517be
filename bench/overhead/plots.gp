# Plots of qkq_overhead_bench's overhead.csv; `data` and `out` are set on the command line.
set datafile separator ','
set terminal pngcairo size 800,500 font ',10'
set key top left
set grid
set logscale x
set xlabel 'rows in each card and vehicle table'

set output out.'/overhead-time.png'
set logscale y
set ylabel 'full migration, median wall time (ms)'
set title 'Migration time: the tool against a bare ODBC client'
plot data using 1:2 skip 1 with linespoints title 'tool (headless)', \
     data using 1:3 skip 1 with linespoints title 'bare ODBC client'

set output out.'/overhead-ratio.png'
unset logscale y
set yrange [0:*]
set ylabel 'tool time / bare client time'
set title 'Overhead of the tool (median ratio)'
plot data using 1:4 skip 1 with linespoints title 'ratio', 1.05 with lines dashtype 2 title 'goal 1.05'

set output out.'/overhead-memory.png'
set ylabel 'peak resident memory (MiB)'
set title 'Peak memory of the client process'
plot data using 1:($5/1024) skip 1 with linespoints title 'tool (headless)', \
     data using 1:($6/1024) skip 1 with linespoints title 'bare ODBC client'
