<?php
include_once 'lib.php';
define('VERSION', '1.0');
interface Shape {
  const SIDES = '0';
  public function area();
}
class Square extends Base implements Shape {
  private static $count = 0;
  public function area() { return 1; }
}
function tool($a, $b = 2) { }
$double = function ($n) { return 2 * $n; };
?>
