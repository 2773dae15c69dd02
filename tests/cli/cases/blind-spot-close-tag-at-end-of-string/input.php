<?php
$tag = "?>";
function after_the_string() {}
?>
