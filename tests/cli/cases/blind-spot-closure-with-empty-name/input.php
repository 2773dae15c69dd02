<?php
function named($a) {}
$spaced = function ($x) { return $x; };
$tight = function($y) { return $y; };
?>
