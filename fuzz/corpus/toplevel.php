<?php
include_once 'lib.php';
require "a.php" ?>
<?php define('A', 10); define("NAME",  "val"); define('C', 'v', true);
$f = function ($x) { return $x; };
function g($a = array()) { }
// function old()
function n() { function inner() {} }
# class Hidden {}
/* class Hidden2 {} */
$s = 'class Hidden3 {}';
class A { function m() { } function n() { }
