<?php
$x = "abc
$y = 'z';
/* unclosed
class Z { function q() {} }
