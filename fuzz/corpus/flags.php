<?php
abstract class Base implements Countable {
  const KIND = "base";
  var $plain;
  protected static $cache = array();
  abstract public function count();
  final public static function &instance() { }
  private function helper($x, &$y) { }
  protected function __construct() { }
}
class Empty1 { }
?>
