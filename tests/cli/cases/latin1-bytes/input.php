<?php
// Grüße
include 'Käse.php';
define('GRUSS', 'Grüße');
class Käse { public $mü = "ä"; function fö() { } }
class Kiste {
  const C = 'ä';
  public $m = 'ü';
  function f($a = 'ö') { }
}
?>
