<?php
function f($a = array(), $b = 2) {}
?>
