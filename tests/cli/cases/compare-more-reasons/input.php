<?php
// Misreadings the comparison names that the other cases do not show.
$config = require 'config.php';
$cb = static function ($item) { return $item; };
class Order {
  static private function keep() {}
  protected final function seal() {}
  var $a, $b;
}
?>
