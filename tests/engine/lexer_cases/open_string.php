<?php
$a = "text $x {$y->z} \\