<?php
$a = <<<EOT
  plain $x {$y} ${z}
  EOT;
$b = <<<"EOT"
    indented
      more
    EOT . 'x';
$c = <<<'NOW'
  $not {$parsed}
  NOWX
  NOW;
$d = <<<EOT
EOT;
$e = [<<<A
   a {$x[<<<B
     b
     B]}
   A, 2];
$f = <<<EOT
EOTX
 EOT_not
	EOT
;
$g = <<<	EOT
\
x\EOT
EOT;
echo <<<A
$a[x] $b->c
A . <<<A
A;
