# Plots of qkq_comparison_bench's comparison.csv; `data` and `out` are set on the command line.
set datafile separator ','
set terminal pngcairo size 800,500 font ',10'
set key top left
set grid
set logscale x
set xlabel 'rows in each card and vehicle table'

set output out.'/comparison.png'
set logscale y
set ylabel 'server time in the comparing run, median (ms)'
set y2label 'comparison / copies'
set y2tics
set y2range [0:*]
set title 'Comparing each copy with its source, beside the copies'
plot data using 1:8 skip 1 with linespoints title 'copies (deletes, inserts, row counts)', \
     data using 1:9 skip 1 with linespoints title 'comparison', \
     data using 1:10 skip 1 axes x1y2 with linespoints dashtype 2 title 'ratio (right axis)', \
     0.5 axes x1y2 with lines dashtype 3 title 'goal: a half'

set output out.'/comparison-whole.png'
unset y2label
unset y2tics
set ylabel 'median wall time (ms)'
set title 'The whole run beside a bare client sending only the copies'
plot data using 1:4 skip 1 with linespoints title 'tool: check, backup, copies, comparison (--yes)', \
     data using 1:2 skip 1 with linespoints title 'tool without the backup (--yes --no-backup)', \
     data using 1:3 skip 1 with linespoints title 'tool without backup and comparison', \
     data using 1:5 skip 1 with linespoints title 'bare client: the copies only'
