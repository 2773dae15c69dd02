<?php
$a = 'single \' quote \\';
$b = "no variables at all \" \n \\";
$c = "x$a[0] {$b->c} ${d} $e->f $g?->h $i[k] $j[-1] $k[0x1F] $l[$m] $n->o->p";
$d = "${e[1]} ${ f } {$g["h"]} $h[ ] $i[01] $j[12345678901234567890] {$k[<<<A
x
A]}";
$e = `ls $dir {$x} \` $`;
$f = b"binary $x" . b'raw' . B"plain";
$g = "$ {} { $ \$x \{$y} \\{$z}";
$h = "tail $";
$i = "$a[b\n";
