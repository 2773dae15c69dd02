<?php
define('SIDES', 4);
abstract class Shape {
  abstract public function area();
  public function describe() { return 'shape'; }
}
function side_length() { return 2; }
function url_join($a, $b) { return $a . '/' . $b . '\\'; }
