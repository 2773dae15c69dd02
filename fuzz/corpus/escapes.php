<?php
include "dir\\a.php"	;
function f($a,
  $b = "")
{ }
?>
