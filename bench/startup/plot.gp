# Plot of qkq_startup_bench's startup.csv; `data` and `out` are set on the command line.
set datafile separator ','
set terminal pngcairo size 800,400 font ',10'
set output out.'/startup.png'
set multiplot layout 1,2 title 'Start-up: the tool against a minimal Qt window (medians)'
set style fill solid 0.6
set boxwidth 0.5
set yrange [0:*]
set grid ytics
unset key
set ylabel 'spawn to window shown (ms)'
plot data using 0:2:xticlabels(1) skip 1 with boxes
set ylabel 'peak resident memory (MiB)'
plot data using 0:($3/1024):xticlabels(1) skip 1 with boxes
unset multiplot
