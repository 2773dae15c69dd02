<?php
define('GRUSS', 'Grüße 😀');
function f($a = 'ü') { }
?>
