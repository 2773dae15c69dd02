<?php
$a = 1; /* never closed
$b = <<<EOT
