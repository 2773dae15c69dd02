<?php
// Grüße
class Käse { public $mü = "ä"; function fö() { } }
?>
