<?php
// function old()
function cur() { }
?>
