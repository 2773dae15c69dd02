<?php
require_once 'lib/base.php';
class Square extends Shape {
  public function area() { return side_length() * $this->describe(); }
}
