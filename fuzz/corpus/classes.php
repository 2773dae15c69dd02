<?php
interface IFoo extends A, B  {
  const X = "1";
  public function &get($a, $b = "x,y");
  function put();
}
abstract class Foo extends Bar implements IFoo, C {
  var $a;
  public static $x = 5;
  protected $s = "x;y";
  const Y = '2';
  abstract public static function &get_x ($a, $b) { }
  final protected function h(array $d, &$e = array()) { if ($e) { return; } }
  static public function s() {}
}
?>
